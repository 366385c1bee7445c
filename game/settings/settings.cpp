/*
 * Puts the six saved setting numbers back to their declared default values.
 */
#include "settings.h"

void Settings::setDefaults()
{
    questionCount = DefaultQuestionCount;
    cardCount = DefaultCardCount;
    faultLimit = DefaultFaultLimit;
    revealSpeed = DefaultRevealSpeed;
    kamiMode = DefaultKamiMode;
    shimoMode = DefaultShimoMode;
}
