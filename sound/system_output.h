// SPDX-License-Identifier: MIT
#pragma once

#include "sound/audio_output.h"

#include <memory>

namespace sound {

// The system's output for source: the first kind of output that this system has, in the order
// they are tried (see system_output.cpp). Throws as OutputOpener says.
std::unique_ptr<AudioOutput> OpenSystemOutput(PcmSource &source, OutputEvents &events);

// Frees what the system's outputs keep for the calling thread; before a thread that opened
// them ends.
void ReleaseOutputThreadData();

} // namespace sound
