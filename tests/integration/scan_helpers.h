#pragma once
// Helpers for the scan tests: scans run through the command bridge and waited for.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"

namespace shelvora {

std::vector<std::string> sorted(std::vector<std::string> v);

// Starts a scan and waits for its final status event.
void scan_and_wait(TestApp& app, const std::filesystem::path& folder);

// The progress texts from the from-th on.
std::vector<std::string> texts_from(const TestApp& app, std::size_t from);

}  // namespace shelvora
