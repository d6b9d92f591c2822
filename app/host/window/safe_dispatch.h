#pragma once
// Runs one command through the dispatcher so that nothing escapes it: an
// exception becomes the call's failure text instead of ending the program, and
// the reply is made exactly once whatever happens. Main thread only.

#include <string>

#include "app/commands/dispatch.h"

void dispatch_safely(const std::string& name, const Json& args, const AppHandle& app, Reply reply);
