#pragma once
// Carries out the events of a conversion in their order: messages to the console and log, errors to the
// writer's error output, outputs to their files.
#include "app/conversion_events.h"

// Replaces one output file with its bytes as its kind says; false, after the kind's message, when it could not be
// written whole, and false without writing when its bytes were incomplete. A failed output leaves the previous
// file of its name as it was.
bool writeOutput(const ConversionEvent& output);

// Releases one event: a message, an error or an output (see writeOutput). False when it is an output that decides
// the result and was not written completely.
bool carryOutEvent(const ConversionEvent& event);

// Releases every event in order. The result: the converter's verdict, and every output that decides the result
// written completely.
bool carryOut(const ConversionEvents& events);
