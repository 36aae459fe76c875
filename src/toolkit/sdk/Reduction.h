/* IReduction: how the sums of an estimation are added across processes.
 *
 * A mixture is estimated from sums over the rows: the M-steps need per
 * cluster totals (weights, sums of values, of squares, of logarithms, level
 * counts), the proportions the column sums of tik and the E-step the
 * log-likelihood. When the rows are spread over several processes, each
 * process computes those totals over its own rows and the processes then
 * replace them, element by element, by their sums over all processes (an
 * all-reduce); every process goes on with the same totals, hence the same
 * parameters. The E-, C- and S-steps stay local to the rows.
 *
 * The engine calls Reduction::sum() at each of these points. Without an
 * installed reduction (one process) it does nothing and the values keep
 * their bits. A reduction is installed for the duration of a scope on the
 * calling thread (Reduction::Scope); the steps call it from that thread,
 * outside their parallel loops, in the same order on every process: an
 * implementation may therefore be a collective operation. The values of one
 * call are a few hundred numbers at most, whatever the number of rows.
 */
#ifndef ORB_SDK_REDUCTION_H
#define ORB_SDK_REDUCTION_H

#include <vector>

namespace ORB {

class IReduction {
 public:
  virtual ~IReduction();
  /** values[0..n-1] := their sums over every process (the same result on
   *  each). May throw; the estimation then ends with that exception. */
  virtual void sum(double* values, int n) = 0;
};

namespace Reduction {

/** The reduction installed on this thread, or null. */
IReduction* current();

/** Adds values[0..n-1] across the processes; nothing in one process. */
inline void sum(double* values, int n) {
  if (IReduction* const p_reduction = current()) p_reduction->sum(values, n);
}

/** The vectors' values added across the processes in one call (put end to
 *  end in `scratch`); nothing in one process. */
void sum(std::vector<double>* const* vectors, int nbVector, std::vector<double>& scratch);

/** Installs a reduction (null: none, the steps are local) until the end of
 *  the scope, then puts back what it found. */
class Scope {
 public:
  explicit Scope(IReduction* p_reduction);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  /** What was installed before this scope. */
  IReduction* previous() const { return p_previous_; }

 private:
  IReduction* p_previous_;
};

}  // namespace Reduction
}  // namespace ORB

#endif  // ORB_SDK_REDUCTION_H
