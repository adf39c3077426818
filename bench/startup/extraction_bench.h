#pragma once
#include <map>
#include <string>

// Prints the extraction figures beside the plain copy (called after the runs).
void PrintExtractionSummary(const std::map<std::string, double>& secondsPerRun);
