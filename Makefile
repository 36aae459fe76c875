# Developer commands of RKorvane. Everything is built under build/.
#   make demo   install what is missing, build and install the package, run a demo
#   make test   install what is missing, run the layer and format checks, the C++ and the R tests
#   make layers the floors of the source tree (tools/check-layers)
#   make format-check  the C++ sources against .clang-format (tools/format-check)
#   make check  R CMD check of the built package
#   make bench  micro-benchmarks of the toolkit (Release build)
#   make bench-peers  one SEM iteration beside mclust, mixtools and a hand-written loop;
#               the whole call beside Mclust() and scikit-learn
#   make bench-scaling  time per iteration against n, K and d
#   make bench-defaults  the default call's answers over many seeds
#   make bench-missing  recovery with missing and censored cells over many seeds
#   make bench-select  korvane(select = TRUE) beside VarSelLCM: simulations and two real sets
#   make sanitize  C++ tests, then the R package's tests and the fuzz sample,
#               under AddressSanitizer and UBSan
#   make valgrind  the R tests and a fuzz sample under valgrind
#   make fuzz   malformed and odd calls of the R entry and of the user layer
#               (korvane() and the methods on its fit), in child R processes
#   make test-mpi  the distributed tests under mpirun, 1, 2 and 4 processes (tools/setup --mpi)
#   make bench-mpi  korvaneMPI() at 1, 2, 4 and 8 processes: time per iteration, memory, reductions
#   make bench-mpi-call  the whole korvaneMPI() call reading one CSV file, 1 to 8 processes
#   make fresh-test / fresh-demo  the CI run / the demo in a fresh clone, as on a new machine

BUILD   := build
LIB     := $(BUILD)/library
CPP     := $(BUILD)/cpp
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := $(BUILD)/RKorvane_$(VERSION).tar.gz
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PKG_FILES := DESCRIPTION NAMESPACE $(shell find R src man tests/testthat vignettes -type f ! -name '*.o' ! -name '*.so')

.PHONY: setup install demo test layers format-check cpp-test r-test check bench bench-peers bench-defaults bench-missing bench-select bench-scaling sanitize \
        test-mpi bench-mpi bench-mpi-sem bench-mpi-call \
        r-sanitize valgrind fuzz fuzz-sample clean fresh-test fresh-demo

# Cases of the fuzzing run by make test, make sanitize and make valgrind.
FUZZ_SAMPLE ?= 300
FUZZ_USER_SAMPLE ?= 1000
VALGRIND_SAMPLE ?= 150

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
	@mkdir -p $(BUILD)
	cmake -S tests/cpp -B $(CPP) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake.log
	cmake --build $(CPP) -j$(JOBS)
	cd $(CPP) && ctest --output-on-failure -j$(JOBS) | tee ../ctest.log

r-test: install
	Rscript tools/run-r-tests.R $(LIB) $(BUILD)/r-counts.txt

# Every case; the counts of each outcome end the output, and each faulty case
# is written to build/fuzz/failures.
fuzz: install
	@status=0; \
	Rscript tools/fuzz.R --lib $(LIB) --out $(BUILD)/fuzz || status=1; \
	Rscript tools/fuzz-user.R --lib $(LIB) --out $(BUILD)/fuzz-user || status=1; \
	exit $$status

# A fixed sample of the cases of both fuzzers; writes "<passed> <failed>"
# (added up) for make test.
fuzz-sample: install
	@rm -f $(BUILD)/fuzz-counts.txt $(BUILD)/fuzz-routine-counts.txt $(BUILD)/fuzz-user-counts.txt
	@status=0; \
	Rscript tools/fuzz.R --lib $(LIB) --out $(BUILD)/fuzz-sample --sample $(FUZZ_SAMPLE) \
	  --jobs $(JOBS) --counts $(BUILD)/fuzz-routine-counts.txt || status=1; \
	Rscript tools/fuzz-user.R --lib $(LIB) --out $(BUILD)/fuzz-user-sample \
	  --sample $(FUZZ_USER_SAMPLE) --jobs $(JOBS) --counts $(BUILD)/fuzz-user-counts.txt || status=1; \
	if [ -s $(BUILD)/fuzz-routine-counts.txt ] && [ -s $(BUILD)/fuzz-user-counts.txt ]; then \
	  cat $(BUILD)/fuzz-routine-counts.txt $(BUILD)/fuzz-user-counts.txt | \
	    awk '{p += $$1; f += $$2} END {print p, f}' > $(BUILD)/fuzz-counts.txt; \
	fi; \
	exit $$status

# The floors of the source tree: no include from a folder into one above it
# (tools/check-layers names each file:line that does).
layers:
	@bash tools/check-layers

format-check: setup
	@bash tools/format-check

# Runs every suite even when one fails, then prints one closing line
# adding them up; fails when any test failed or a suite could not run.
# The fuzz sample counts one test per case: passed when it ends in an R
# error, a normal return or a warning; the layer check and the format
# check count as one test each.
test: setup
	@mkdir -p $(BUILD)
	@rm -f $(BUILD)/ctest.log $(BUILD)/r-counts.txt $(BUILD)/fuzz-counts.txt
	@status=0; \
	if bash tools/check-layers; then lp="1 0"; else lp="0 1"; status=1; fi; \
	if bash tools/format-check; then fmt="1 0"; else fmt="0 1"; status=1; fi; \
	$(MAKE) --no-print-directory cpp-test || status=1; \
	$(MAKE) --no-print-directory r-test || status=1; \
	$(MAKE) --no-print-directory fuzz-sample || status=1; \
	cp=$$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' $(BUILD)/ctest.log 2>/dev/null); \
	[ -n "$$cp" ] || { cp="0 1"; status=1; echo "C++ tests did not run"; }; \
	rp=$$(cat $(BUILD)/r-counts.txt 2>/dev/null); \
	[ -n "$$rp" ] || { rp="0 1"; status=1; echo "R tests did not run"; }; \
	fp=$$(cat $(BUILD)/fuzz-counts.txt 2>/dev/null); \
	[ -n "$$fp" ] || { fp="0 1"; status=1; echo "the fuzz sample did not run"; }; \
	set -- $$cp $$rp $$fp $$lp $$fmt; \
	cpass=$$(($$1 - $$2)); \
	echo "C++: $$cpass passed, $$2 failed; R: $$3 passed, $$4 failed; fuzz sample: $$5 passed, $$6 failed; layers: $$7 passed, $$8 failed; format: $$9 passed, $${10} failed"; \
	failed=$$(($$2 + $$4 + $$6 + $$8 + $${10})); \
	[ $$failed -eq 0 ] || status=1; \
	echo "$$(($$cpass + $$3 + $$5 + $$7 + $$9)) passed, $$failed failed"; \
	exit $$status

# Checks a tarball of its own, built with the vignette (the one make install
# uses skips it, for speed).
check: setup
	@rm -rf $(BUILD)/check && mkdir -p $(BUILD)/check
	cd $(BUILD)/check && R CMD build --no-manual ../.. > build.log
	cd $(BUILD)/check && _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual $(notdir $(TARBALL)) | tee ../check.log
	@! grep -E '^Status:.*(ERROR|WARNING)' $(BUILD)/check.log

bench: setup
	cmake -S tests/cpp/bench -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release > $(BUILD)/bench-cmake.log
	cmake --build $(BUILD)/bench -j$(JOBS) --target numerics_bench models_bench
	$(BUILD)/bench/numerics_bench
	$(BUILD)/bench/models_bench
	$(MAKE) --no-print-directory install
	Rscript tools/bench-call.R $(LIB)
	Rscript tools/bench-routine-memory.R $(LIB)
	Rscript tools/bench-korvane.R $(LIB)
	Rscript tools/bench-korvane.R $(LIB) 1e6 chosen mixed
	Rscript tools/bench-korvane.R $(LIB) 1e6 chosen matrix

# Open MPI and Rmpi are installed only for these targets; the package never
# needs them (korvaneMPI() asks for Rmpi when it is called).
test-mpi: install
	@bash tools/setup --mpi
	@bash tools/run-mpi-tests $(LIB) $(BUILD)/mpi

bench-mpi: install
	@bash tools/setup --mpi
	@bash tools/bench-mpi $(LIB) $(BUILD)/bench-mpi

# SEM over seeds: the spread of the results of 4 processes beside one.
bench-mpi-sem: install
	@bash tools/setup --mpi
	@bash tools/bench-mpi --sem $(LIB) $(BUILD)/bench-mpi

bench-mpi-call: install
	@bash tools/setup --mpi
	@bash tools/bench-mpi --call $(LIB) $(BUILD)/bench-mpi

# The peers are installed only for these targets; the package never needs them.
bench-peers: install
	@bash tools/setup --peers
	Rscript tools/bench-peers.R $(LIB) $(BUILD)/bench-peers
	Rscript tools/bench-whole-call.R $(LIB)

# The default call's answers over many seeds (reach of the maximum, tries,
# K chosen); compares with mclust when tools/setup --peers installed it.
bench-defaults: install
	@bash tools/setup --peers
	Rscript tools/bench-defaults.R $(LIB) $(BUILD)/bench-defaults

bench-missing: install
	Rscript tools/bench-missing.R $(LIB)

# SELECT_SEEDS data sets per number of noise columns, SELECT_JOBS at once.
SELECT_SEEDS ?= 5
SELECT_JOBS ?= 3
bench-select: install
	@bash tools/setup --peers
	Rscript tools/bench-select.R --lib $(LIB) --seeds $(SELECT_SEEDS) --jobs $(SELECT_JOBS) \
	  --out $(BUILD)/bench-select.md

bench-scaling: install
	Rscript tools/bench-peers.R $(LIB) $(BUILD)/bench-peers --scaling

# Runs every part even when one fails, then prints one closing line adding
# them up; fails when a test failed, a part could not run or a sanitizer
# reported anything. UBSan stops a C++ test at its first finding (it only
# prints by default, so the test would pass).
sanitize: setup
	@mkdir -p $(BUILD)
	@rm -f $(BUILD)/sanitize-ctest.log
	@status=0; \
	{ cmake -S tests/cpp -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DORB_SANITIZE=ON \
	    > $(BUILD)/sanitize-cmake.log && \
	  cmake --build $(BUILD)/sanitize -j$(JOBS); } || status=1; \
	(cd $(BUILD)/sanitize && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j$(JOBS)) | tee $(BUILD)/sanitize-ctest.log; \
	$(MAKE) --no-print-directory r-sanitize || status=1; \
	cp=$$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' $(BUILD)/sanitize-ctest.log 2>/dev/null); \
	[ -n "$$cp" ] || { cp="0 1"; status=1; echo "C++ tests under the sanitizers did not run"; }; \
	rp=$$(cat $(SAN_R)/r-counts.txt 2>/dev/null); [ -n "$$rp" ] || rp="0 1"; \
	fp=$$(cat $(SAN_R)/fuzz-counts.txt 2>/dev/null); [ -n "$$fp" ] || fp="0 1"; \
	reports=$$(cat $(SAN_R)/reports.txt 2>/dev/null); [ -n "$$reports" ] || reports="?"; \
	set -- $$cp $$rp $$fp; \
	failed=$$(($$2 + $$4 + $$6)); \
	[ $$failed -eq 0 ] && [ "$$reports" = 0 ] || status=1; \
	echo "sanitize: C++ $$(($$1 - $$2)) passed, $$2 failed; R $$3 passed, $$4 failed; fuzz sample $$5 passed, $$6 failed; sanitizer reports: $$reports"; \
	exit $$status

# The R package built with ASan and UBSan (flags from tools/sanitize.mk, into
# a library of its own), its tests and the fuzz sample of both fuzzers run
# by an R that is not: the ASan runtime is preloaded, leak detection is off
# (R keeps memory until exit by design), malloc returns NULL for a request
# ASan refuses (as R expects: the test of a data frame too large to copy asks
# for 1.6 TB, above ASan's 1 TB maximum, and R makes an error of it), and
# every report goes to a log file, so a report fails the target even when
# the process survives it. tools/sanitize-check.R reads the logs: the
# warning ASan writes when it refuses such a request is counted apart, any
# other line is a report.
SAN_R    := $(BUILD)/sanitize-r
ASAN_RT   = $(shell $${CC:-gcc} -print-file-name=libasan.so)
SAN_ENV   = LD_PRELOAD=$(ASAN_RT) \
            ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:log_path=$(abspath $(SAN_R))/logs/asan \
            UBSAN_OPTIONS=print_stacktrace=1:log_path=$(abspath $(SAN_R))/logs/ubsan
r-sanitize: setup $(TARBALL)
	rm -rf $(SAN_R)
	mkdir -p $(SAN_R)/library $(SAN_R)/logs
	R_MAKEVARS_USER=$(abspath tools/sanitize.mk) MAKEFLAGS=-j$(JOBS) \
	  R CMD INSTALL --no-test-load --library=$(SAN_R)/library $(TARBALL) > $(SAN_R)/install.log 2>&1
	@grep -q -- '-fsanitize=address' $(SAN_R)/install.log || { echo "not built with the sanitizers"; exit 1; }
	@status=0; \
	$(SAN_ENV) Rscript tools/run-r-tests.R $(SAN_R)/library $(SAN_R)/r-counts.txt || status=1; \
	$(SAN_ENV) Rscript tools/fuzz.R --lib $(SAN_R)/library --out $(SAN_R)/fuzz \
	  --sample $(FUZZ_SAMPLE) --jobs $(JOBS) --timeout 300 --counts $(SAN_R)/fuzz-routine-counts.txt || status=1; \
	$(SAN_ENV) Rscript tools/fuzz-user.R --lib $(SAN_R)/library --out $(SAN_R)/fuzz-user \
	  --sample $(FUZZ_USER_SAMPLE) --jobs $(JOBS) --timeout 300 --counts $(SAN_R)/fuzz-user-counts.txt || status=1; \
	if [ -s $(SAN_R)/fuzz-routine-counts.txt ] && [ -s $(SAN_R)/fuzz-user-counts.txt ]; then \
	  cat $(SAN_R)/fuzz-routine-counts.txt $(SAN_R)/fuzz-user-counts.txt | \
	    awk '{p += $$1; f += $$2} END {print p, f}' > $(SAN_R)/fuzz-counts.txt; \
	else status=1; fi; \
	echo "R tests under the sanitizers: $$(cat $(SAN_R)/r-counts.txt 2>/dev/null || echo 'did not run') (passed failed)"; \
	grep -q ' 0$$' $(SAN_R)/r-counts.txt 2>/dev/null || status=1; \
	echo "fuzz sample under the sanitizers: $$(cat $(SAN_R)/fuzz-counts.txt 2>/dev/null || echo 'did not run') (passed failed)"; \
	grep -q ' 0$$' $(SAN_R)/fuzz-counts.txt 2>/dev/null || status=1; \
	Rscript tools/sanitize-check.R $(SAN_R)/logs $(SAN_R)/reports.txt || status=1; \
	exit $$status

# The R tests and a fuzz sample with R run under valgrind (the normal build
# of the package); tools/valgrind-check.R reads the logs.
VG_DIR := $(BUILD)/valgrind
VALGRIND = valgrind --leak-check=full --show-leak-kinds=definite --num-callers=40 \
           --log-file=$(abspath $(VG_DIR))/logs/r.%p.log
valgrind: install
	rm -rf $(VG_DIR)
	mkdir -p $(VG_DIR)/logs
	@status=0; \
	R -d "$(VALGRIND)" --no-save --no-restore --slave -e 'source("tools/run-r-tests.R")' \
	  --args $(LIB) $(VG_DIR)/r-counts.txt < /dev/null || status=1; \
	Rscript tools/fuzz.R --lib $(LIB) --out $(VG_DIR)/fuzz --sample $(VALGRIND_SAMPLE) \
	  --jobs $(JOBS) --batch $$(( ($(VALGRIND_SAMPLE) + $(JOBS) - 1) / $(JOBS) )) --timeout 300 --valgrind "$(VALGRIND)" --counts $(VG_DIR)/fuzz-counts.txt || status=1; \
	echo "R tests under valgrind: $$(cat $(VG_DIR)/r-counts.txt 2>/dev/null || echo 'did not run') (passed failed)"; \
	grep -q ' 0$$' $(VG_DIR)/r-counts.txt 2>/dev/null || status=1; \
	echo "fuzz sample under valgrind: $$(cat $(VG_DIR)/fuzz-counts.txt 2>/dev/null || echo 'did not run') (passed failed)"; \
	grep -q ' 0$$' $(VG_DIR)/fuzz-counts.txt 2>/dev/null || status=1; \
	Rscript tools/valgrind-check.R $(VG_DIR)/logs || status=1; \
	exit $$status

# What a new machine does with a fresh clone of the committed tree: the
# R packages installed by hand are hidden, so tools/setup must install them.
fresh-test:
	@bash tools/fresh-run

fresh-demo:
	@bash tools/fresh-run demo

clean:
	rm -rf $(BUILD)
	find src -name '*.o' -delete -o -name '*.so' -delete
