/* Compiled, never linked, with ORB_NO_SHARED_GENERATORS: the toolkit's
 * headers then leave out every way to a generator the process shares (the
 * laws' draws without a stream, the law modules' and the composer's
 * generators, the registry) and every constructor of a generator
 * (statistics/LawStreams.h). This file holds every header of the models
 * (listed by CMake) and builds the ingredients of both layers for every
 * known model, so that their steps are instantiated too: it compiles only
 * while every draw of a model comes from the streams its step hands in.
 * The models' own sources are compiled the same way beside it. */
#ifndef ORB_NO_SHARED_GENERATORS
#error "ORB_NO_SHARED_GENERATORS must be defined"
#endif

#include "EveryModelHeader.h"  // written by CMake: every models/*.h
#include "MixtureBridge.h"     // the package's bridge

namespace {

// Every known model's toolkit and package bridges, with their virtual
// steps (randomInit and samplingStep among them).
[[maybe_unused]] void buildEveryBridge(ORB::Clust::Ingredient id) {
  ORB::withModel(id, [](auto kind) {
    constexpr int Id = decltype(kind)::value;
    delete new ORB::MixtureBridge<Id>("x", 2);
    delete new korv::MixtureBridge<Id>("x", 2, true);
  });
}

}  // namespace
