#include "app/driver.h"

#include "app/message.h"
#include "settings/settings.h"

int runMain(int, char**)
{
    return 1;
}

void runStartup()
{
    loadSettings();
}
