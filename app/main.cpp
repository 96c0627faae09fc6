#include "app/driver.h"

namespace {

// The one start-up initialiser: settings first, then the collision material rules, before main runs.
struct Startup {
    Startup() { runStartup(); }
} startup;

} // namespace

int main(int argc, char** argv)
{
    return runMain(argc, argv);
}
