#include "deviceaudiooutput.h"

#include "speech/devicesinkdriver.h"

DeviceAudioOutput::DeviceAudioOutput(const Clock &clock)
    : StreamedAudioOutput(clock, [] { return std::make_unique<DeviceSinkDriver>(); })
{
}
