#pragma once

#include "speech/streamedaudiooutput.h"

// The system's default audio output, through its sound server. Where there is none (a machine without a sound server),
// it turns unavailable once, with a reason, and plays nothing.
class DeviceAudioOutput final : public StreamedAudioOutput
{
public:
    explicit DeviceAudioOutput(const Clock &clock);
};
