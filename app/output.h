#pragma once
// Carries out the events of a conversion in their order: messages to the console and log, errors to the
// writer's error output, outputs to their files.
#include "app/conversion_events.h"

// Writes one output file as its kind says; false when it could not be created, written completely or closed,
// or when its bytes were incomplete.
bool writeOutput(const ConversionEvent& output);

// Releases every event in order. The result: the converter's verdict, and every output that decides the result
// written completely.
bool carryOut(const ConversionEvents& events);
