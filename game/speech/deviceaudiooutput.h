#pragma once

#include "speech/streamedaudiooutput.h"

// The system's default audio output. Where there is none (a machine without a sound server),
// it turns unavailable once, with a reason, and plays nothing.
class DeviceAudioOutput final : public StreamedAudioOutput
{
public:
    explicit DeviceAudioOutput(const Clock &clock);
};
