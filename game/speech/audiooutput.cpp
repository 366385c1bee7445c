#include "audiooutput.h"

#include "speech/deviceaudiooutput.h"
#include "speech/nullaudiooutput.h"

std::unique_ptr<AudioOutput> AudioOutput::create(const Clock &clock)
{
    // For running the whole program where there is no sound (a virtual display in a test run).
    if (qEnvironmentVariable("VELMO_AUDIO_SINK").compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return std::make_unique<NullAudioOutput>(clock);
    return std::make_unique<DeviceAudioOutput>(clock);
}
