#include "app/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    // Start-up runs before anything else, in a fixed order: general settings, then the collision material rules.
    // Doing it here rather than in static initialisers keeps it independent of cross-file initialisation order.
    keepFreedMemoryForReuse();
    Configuration config = runStartup();
    return runMain(argc, argv, config);
}
