/*
 * Builds a streamed output whose driver factory makes a PulseSinkDriver bound to the clock.
 */
#include "deviceaudiooutput.h"

#include "speech/pulsesinkdriver.h"

DeviceAudioOutput::DeviceAudioOutput(const Clock &clock)
    : StreamedAudioOutput([&clock] { return std::make_unique<PulseSinkDriver>(clock); })
{
}
