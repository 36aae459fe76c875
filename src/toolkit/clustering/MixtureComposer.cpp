#include "MixtureComposer.h"

#include <algorithm>

#include "io/ExportToCsv.h"
#include "sdk/IDataHandler.h"
#include "sdk/RowBlocks.h"
#include "sdk/Sdk.h"
#include "statistics/LawStreams.h"

namespace ORB {

namespace {

const char* const kNoHandler = "data handler is not set";

}  // namespace

// The sums of the ingredients' blocks in vector lanes (rows are independent;
// R's -O2 leaves loops whose pointers might overlap scalar).
#if defined(_OPENMP)
#define KORV_SIMD _Pragma("omp simd")
#else
#define KORV_SIMD
#endif

MixtureComposer::MixtureComposer(int nbCluster)
    : IMixtureComposerBase(nbCluster), p_handler_(nullptr), ingredientBlock_() {}

MixtureComposer::MixtureComposer(const MixtureComposer& other)
    : IMixtureComposerBase(other),
      p_handler_(other.p_handler_),
      ingredientBlock_(),
      prior_(other.prior_) {
  if (!p_handler_) {
    throw runtime_error(errorMessage("MixtureComposer::MixtureComposer", kNoHandler));
  }
  // A constructor that throws runs no destructor, but its members are
  // destroyed: the clones made so far go with owned_.
  owned_.reserve(other.ingredients_.size());
  ingredients_.reserve(other.ingredients_.size());
  for (std::size_t l = 0; l < other.ingredients_.size(); ++l) {
    adopt(std::unique_ptr<IMixture>(other.ingredients_[l]->clone()));
    ingredients_.back()->initializeModel();
  }
}

MixtureComposer::~MixtureComposer() = default;

void MixtureComposer::adopt(std::unique_ptr<IMixture> p_ingredient) {
  IMixture* const p_raw = p_ingredient.get();
  ingredients_.push_back(p_raw);
  try {
    owned_.push_back(std::move(p_ingredient));
  } catch (...) {
    ingredients_.pop_back();  // the lists stay alike; p_ingredient still owns it
    throw;
  }
  p_raw->setMixtureComposer(this);
}

IMixtureComposerBase* MixtureComposer::create() const {
  if (!p_handler_) throw runtime_error(errorMessage("MixtureComposer::create", kNoHandler));
  std::unique_ptr<MixtureComposer> p_new(new MixtureComposer(nbCluster_));
  completeCreated(*p_new);
  return p_new.release();
}

void MixtureComposer::completeCreated(MixtureComposer& fresh) const {
  fresh.p_handler_ = p_handler_;
  fresh.prior_ = prior_;
  fresh.setProportionsPseudoRows(proportionsPseudoRows_);
  fresh.nbSample_ = p_handler_->nbSample();
  fresh.nbVariable_ = p_handler_->nbVariable();
  fresh.owned_.reserve(ingredients_.size());
  fresh.ingredients_.reserve(ingredients_.size());
  for (std::size_t l = 0; l < ingredients_.size(); ++l) {
    std::unique_ptr<IMixture> p_fresh(ingredients_[l]->create());
    p_fresh->setPrior(prior_);
    fresh.adopt(std::move(p_fresh));
    fresh.ingredients_.back()->initializeModel();
  }
  fresh.IMixtureComposerBase::initializeModel();
}

IMixtureComposerBase* MixtureComposer::clone() const {
  // Same where-text as createIngredients(): both fail for the same missing
  // link, and callers match a single text.
  if (!p_handler_) {
    throw runtime_error(errorMessage("MixtureComposer::createIngredients", kNoHandler));
  }
  return new MixtureComposer(*this);
}

void MixtureComposer::registerIngredient(IMixture* p_ingredient) {
  if (!p_ingredient) {
    throw runtime_error(
        errorMessage("MixtureComposer::registerIngredient", "ingredient is not set"));
  }
  // The composer owns the ingredient from here on, also when the list cannot grow.
  std::unique_ptr<IMixture> p_owned(p_ingredient);
  p_owned->setPrior(prior_);
  adopt(std::move(p_owned));
}

void MixtureComposer::setPrior(const MixturePrior& prior) {
  prior_ = prior;
  setProportionsPseudoRows(prior_.active ? prior_.proportions : 0.0);
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->setPrior(prior_);
}

double MixtureComposer::lnPenalizedLikelihood() const {
  return prior_.active ? lnLikelihood_ + lnPrior() : lnLikelihood_;
}

double MixtureComposer::lnPrior() const {
  double value = lnProportionsPrior();
  for (std::size_t l = 0; l < ingredients_.size(); ++l) value += ingredients_[l]->lnPrior();
  return value;
}

void MixtureComposer::setIngredientData() {
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->setData();
}

void MixtureComposer::randomInit() {
  // The ingredients draw from the law modules' generators, in their order;
  // their rows among every process's when the rows are spread.
  LawStreams streams = sharedLawStreams();
  streams.rowOffset = spreadOffset_;
  streams.nbRowTotal = spreadTotal_;
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->randomInit(streams);
}

// Leaves the proportions alone: pStep() is a separate call here, unlike in initializeStep().
void MixtureComposer::mStep() {
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->paramUpdateStep();
}

double MixtureComposer::lnComponentProbability(int i, int k) {
  // The hot loop of the E-step: n K calls per step, so a plain loop.
  double sum = 0.0;
  const std::size_t nb = ingredients_.size();
  for (std::size_t l = 0; l < nb; ++l) sum += ingredients_[l]->lnComponentProbability(i, k);
  return sum;
}

void MixtureComposer::lnComponentProbabilities(int first, int last, double* out, int ld) {
  const std::size_t nb = ingredients_.size();
  const int nbRow = last - first + 1;
  if (nbRow <= 0) return;
  if (nb == 1) {
    // 0.0 + c equals c except for c = -0.0, which no step tells from 0.0.
    ingredients_[0]->lnComponentProbabilities(first, last, out, ld);
    return;
  }
  for (int k = 0; k < nbCluster_; ++k) {
    double* const p_out = out + static_cast<std::size_t>(k) * ld;
    KORV_SIMD
    for (int r = 0; r < nbRow; ++r) p_out[r] = 0.0;
  }
  if (nb == 0) return;
  // A call outside an E-step (on one thread) sizes the scratch itself; in a
  // threaded E-step it was sized by prepareLnComponentProbabilities.
  if (ld > ingredientBlockRows_ && !Parallel::inParallel()) prepareLnComponentProbabilities(1, ld);
  if (ld > ingredientBlockRows_) {
    throw logic_error(errorMessage("MixtureComposer::lnComponentProbabilities",
                                   "block longer than prepared for", ld, ingredientBlockRows_));
  }
  const std::size_t size = static_cast<std::size_t>(nbCluster_) * ingredientBlockRows_;
  double* const block = ingredientBlock_.data() + size * Parallel::threadIndex();
  for (std::size_t l = 0; l < nb; ++l) {
    ingredients_[l]->lnComponentProbabilities(first, last, block, ld);
    for (int k = 0; k < nbCluster_; ++k) {
      double* const p_out = out + static_cast<std::size_t>(k) * ld;
      const double* const p_in = block + static_cast<std::size_t>(k) * ld;
      KORV_SIMD
      for (int r = 0; r < nbRow; ++r) p_out[r] += p_in[r];
    }
  }
}

void MixtureComposer::prepareLnComponentProbabilities(int nbThread, int nbRowMax) {
  for (std::size_t l = 0; l < ingredients_.size(); ++l)
    ingredients_[l]->prepareLnComponentProbabilities(nbThread, nbRowMax);
  if (ingredients_.size() < 2) return;
  const std::size_t size = static_cast<std::size_t>(nbCluster_) * nbRowMax * nbThread;
  if (nbRowMax > ingredientBlockRows_ || ingredientBlock_.size() < size) {
    ingredientBlockRows_ = std::max(nbRowMax, ingredientBlockRows_);
    ingredientBlock_.assign(static_cast<std::size_t>(nbCluster_) * ingredientBlockRows_ * nbThread,
                            0.0);
  }
}

void MixtureComposer::writeParameters(std::ostream& os) const {
  os << "Composer lnLikelihood = " << lnLikelihood_ << std::endl;
  os << "Composer nbFreeParameter = " << nbFreeParameter_ << std::endl;
  // The table ends its row with a line feed of its own: the proportions are
  // followed by an empty line.
  writeParameterTable(os, "Composer proportions = ", *p_pk_);
  os << std::endl;
  for (std::size_t l = 0; l < ingredients_.size(); ++l) {
    os << "Parameters of the ingredient:" << ingredients_[l]->idName() << "\n";
    ingredients_[l]->writeParameters(os);
  }
}

int MixtureComposer::nbIngredientFreeParameters() const {
  int sum = 0;
  for (std::size_t l = 0; l < ingredients_.size(); ++l) sum += ingredients_[l]->nbFreeParameter();
  return sum;
}

// The proportions sum to 1, so the last follows from the others: K = 3 with ingredients of 4 and 6
// parameters gives 2 + 10 = 12.
int MixtureComposer::computeNbFreeParameters() const {
  return (nbCluster_ - 1) + nbIngredientFreeParameters();
}

// Each ingredient is attached, then given its data, then initialised. Calling this again fetches
// the data again.
void MixtureComposer::initializeModel() {
  if (!p_handler_) {
    throw runtime_error(errorMessage("MixtureComposer::initializeModel", kNoHandler));
  }
  nbSample_ = p_handler_->nbSample();
  nbVariable_ = p_handler_->nbVariable();
  for (std::size_t l = 0; l < ingredients_.size(); ++l) {
    IMixture* const p_ingredient = ingredients_[l];
    p_ingredient->setMixtureComposer(this);
    p_ingredient->setData();
    p_ingredient->initializeModel();
  }
  IMixtureComposerBase::initializeModel();
}

// pStep() is virtual, so a derived composer can keep its proportions fixed here too.
void MixtureComposer::initializeStep() {
  pStep();
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->initializeStep();
}

void MixtureComposer::finalizeStep() {
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->finalizeStep();
}

void MixtureComposer::imputationStep() {
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->imputationStep();
}

void MixtureComposer::samplingStep() {
  const LawStreams streams = sharedLawStreams();
  for (std::size_t l = 0; l < ingredients_.size(); ++l) ingredients_[l]->samplingStep(streams);
}

}  // namespace ORB
