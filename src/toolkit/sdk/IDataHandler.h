/* The data-access contract between the data reader and the clustering code.
 *
 * A data handler knows a set of named data sets, each described by one model
 * name, and fills arrays with their values on request. The composer asks it
 * for the model names to decide which ingredient to build for each data set;
 * every ingredient then asks it for its own data set by id. The handler keeps
 * the model names itself because every concrete reader needs the same map;
 * how values are found is left to the concrete class (the R reader of the
 * package layer, for instance).
 */
#ifndef ORB_SDK_IDATAHANDLER_H
#define ORB_SDK_IDATAHANDLER_H

#include <map>
#include <ostream>
#include <string>

namespace ORB {

// Declared, not included: the arrays are built on top of this module, so the
// contract only names them and leaves the definition to its users.
template <class Type>
class Array2D;

class IDataHandler {
 public:
  /** Model name of each data set, ordered by byte-wise comparison of the ids. */
  typedef std::map<std::string, std::string> ModelNames;

  virtual ~IDataHandler();

  const ModelNames& modelNames() const { return modelNames_; }

  /** Records `modelName` for the data set `id` when the id is new.
   *  @return true for a new id; for a known id the first name stays and the
   *  result tells whether `modelName` equals it. */
  bool addModelName(const std::string& id, const std::string& modelName);

  /** One line "name: <id>, model: <model>" per data set, in id order. */
  void writeModelNames(std::ostream& os) const;

  /** Number of samples (rows) of every data set. */
  virtual int nbSample() const = 0;
  /** Number of variables (columns) read, all data sets together. */
  virtual int nbVariable() const = 0;

  /** Fill `data` with the values of the data set `id` and set `nbVariable` to
   *  its number of columns. */
  virtual void getData(const std::string& id, Array2D<int>& data, int& nbVariable) const = 0;
  virtual void getData(const std::string& id, Array2D<double>& data, int& nbVariable) const = 0;
  virtual void getData(const std::string& id, Array2D<std::string>& data,
                       int& nbVariable) const = 0;

 protected:
  IDataHandler();

  ModelNames modelNames_;
};

}  // namespace ORB

#endif  // ORB_SDK_IDATAHANDLER_H
