#pragma once
// The plug-in's entry. The host calls it with a selector (0 About, 1 Parameters,
// 2 Prepare, 3 Start, 4 Continue, 5 Finish), its parameter block, the plug-in's persistent data slot
// and the result word it reads afterwards.

#include <cstdint>

extern "C" __attribute__((visibility("default"))) void filterMain(std::int16_t selector, void* paramBlock,
                                                                  std::intptr_t* data, std::int16_t* result);
// For the host's signal handler (platform/host/HostInterface.h): removes the partial files of the
// plug-in's saves in flight and the run's empty crash folder. Async-signal-safe.
extern "C" __attribute__((visibility("default"))) void removeSavesInFlight();

namespace oru::varnel {

class PhotoshopVarnel;

// The instance between the Parameters or Prepare call and Finish; null between invocations.
PhotoshopVarnel* currentFilterInstance();

} // namespace oru::varnel
