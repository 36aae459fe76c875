# Compiler flags of the sanitizer build of the R package (make sanitize).
# R CMD INSTALL reads this file through R_MAKEVARS_USER, so the normal build
# keeps R's own flags, and ~/.R/Makevars is neither needed nor touched.
# -O1 keeps the reports' stacks readable; the frame pointer gives ASan
# whole stacks in the toolkit's templates.
SANITIZE = -fsanitize=address,undefined -fno-omit-frame-pointer
CFLAGS = -g -O1 $(SANITIZE)
CXXFLAGS = -g -O1 $(SANITIZE)
CXX17FLAGS = -g -O1 $(SANITIZE)
LDFLAGS = $(SANITIZE)
