/* IRunnerBase: root of the estimation algorithms and initialisation methods.
 *
 * A runner does its work in run() and reports a failure of the estimation by
 * returning false, keeping the failure's text in errorMessage(); it never
 * lets a Clust::exceptions value escape. Runners are copied through clone().
 */
#ifndef ORB_CLUSTERING_IRUNNERBASE_H
#define ORB_CLUSTERING_IRUNNERBASE_H

#include <string>

namespace ORB {

class IRunnerBase {
 public:
  /** A copy on the heap, owned by the caller. */
  virtual IRunnerBase* clone() const = 0;
  /** @return true on success; false with the failure's text in
   *  errorMessage(). */
  virtual bool run() = 0;
  virtual ~IRunnerBase() {}

  const std::string& errorMessage() const { return errorMessage_; }

 protected:
  IRunnerBase() : errorMessage_() {}
  IRunnerBase(const IRunnerBase& other) : errorMessage_(other.errorMessage_) {}
  IRunnerBase& operator=(const IRunnerBase&) = delete;

  /** Text of the last failure; empty until one happens. */
  std::string errorMessage_;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_IRUNNERBASE_H
