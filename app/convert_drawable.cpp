#include "app/driver.h"

// Drawable conversion arrives with the drawable records; until then a .ydr is only announced.
bool convertDrawableFile(const char*, const char*)
{
    return true;
}
