# Developer commands of RKorvane. Everything is built under build/.
#   make demo   install what is missing, build and install the package, run a demo
#   make test   install what is missing, run the C++ and the R tests
#   make check  R CMD check of the built package
#   make bench  micro-benchmarks of the toolkit (Release build)
#   make bench-peers  one SEM iteration beside mclust, mixtools and a hand-written loop
#   make bench-scaling  time per iteration against n, K and d
#   make sanitize  C++ tests under AddressSanitizer and UBSan
#   make fresh-test / fresh-demo  the CI run / the demo in a fresh clone, as on a new machine

BUILD   := build
LIB     := $(BUILD)/library
CPP     := $(BUILD)/cpp
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := $(BUILD)/RKorvane_$(VERSION).tar.gz
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PKG_FILES := DESCRIPTION NAMESPACE $(shell find R src man tests/testthat -type f ! -name '*.o' ! -name '*.so')

.PHONY: setup install demo test cpp-test r-test check bench bench-peers bench-scaling sanitize clean fresh-test fresh-demo

setup:
	@bash tools/setup

$(TARBALL): $(PKG_FILES)
	@mkdir -p $(BUILD)
	cd $(BUILD) && R CMD build --no-manual --no-build-vignettes ..

$(LIB)/RKorvane/DESCRIPTION: $(TARBALL)
	@mkdir -p $(LIB)
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --no-test-load --library=$(LIB) $(TARBALL)

install: setup $(LIB)/RKorvane/DESCRIPTION

demo: install
	Rscript tools/demo.R $(LIB)

cpp-test: setup
	cmake -S tests/cpp -B $(CPP) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake.log
	cmake --build $(CPP) -j$(JOBS)
	cd $(CPP) && ctest --output-on-failure -j$(JOBS) | tee ../ctest.log

r-test: install
	Rscript tools/run-r-tests.R $(LIB) $(BUILD)/r-counts.txt

# Runs both suites even when the first fails, then prints one closing line
# adding them up; fails when any test failed or a suite could not run.
test: setup
	@mkdir -p $(BUILD)
	@rm -f $(BUILD)/ctest.log $(BUILD)/r-counts.txt
	@status=0; \
	$(MAKE) --no-print-directory cpp-test || status=1; \
	$(MAKE) --no-print-directory r-test || status=1; \
	cp=$$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' $(BUILD)/ctest.log 2>/dev/null); \
	[ -n "$$cp" ] || { cp="0 1"; status=1; echo "C++ tests did not run"; }; \
	rp=$$(cat $(BUILD)/r-counts.txt 2>/dev/null); \
	[ -n "$$rp" ] || { rp="0 1"; status=1; echo "R tests did not run"; }; \
	set -- $$cp $$rp; \
	cpass=$$(($$1 - $$2)); \
	echo "C++: $$cpass passed, $$2 failed; R: $$3 passed, $$4 failed"; \
	failed=$$(($$2 + $$4)); \
	[ $$failed -eq 0 ] || status=1; \
	echo "$$(($$cpass + $$3)) passed, $$failed failed"; \
	exit $$status

check: setup $(TARBALL)
	cd $(BUILD) && _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual $(notdir $(TARBALL)) | tee check.log
	@! grep -E '^Status:.*(ERROR|WARNING)' $(BUILD)/check.log

bench: setup
	cmake -S tests/cpp/bench -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release > $(BUILD)/bench-cmake.log
	cmake --build $(BUILD)/bench -j$(JOBS) --target numerics_bench models_bench
	$(BUILD)/bench/numerics_bench
	$(BUILD)/bench/models_bench

# The peers are installed only for these targets; the package never needs them.
bench-peers: install
	@bash tools/setup --peers
	Rscript tools/bench-peers.R $(LIB) $(BUILD)/bench-peers

bench-scaling: install
	Rscript tools/bench-peers.R $(LIB) $(BUILD)/bench-peers --scaling

sanitize: setup
	cmake -S tests/cpp -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DORB_SANITIZE=ON > $(BUILD)/sanitize-cmake.log
	cmake --build $(BUILD)/sanitize -j$(JOBS)
	cd $(BUILD)/sanitize && ctest --output-on-failure -j$(JOBS)

# What a new machine does with a fresh clone of the committed tree: the
# R packages installed by hand are hidden, so tools/setup must install them.
fresh-test:
	@bash tools/fresh-run

fresh-demo:
	@bash tools/fresh-run demo

clean:
	rm -rf $(BUILD)
	find src -name '*.o' -delete -o -name '*.so' -delete
