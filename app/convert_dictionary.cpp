#include "app/driver.h"

// Drawable dictionary conversion arrives with the model converter; until then a .ydd is only announced.
bool convertDrawableDictionaryFile(const char*)
{
    return true;
}
