// The one reader of the benchmark programs' "--name value" options.
#pragma once

#include <map>
#include <string>
#include <vector>

// Reads the options into Values, whose keys are the names there are and whose values their
// defaults, and the Flags given into Values as "1". False on a name it does not know, a value
// missing, or an option whose default is empty left out.
bool ReadOptions(int Argc, char** Argv, std::map<std::string, std::string>& Values,
                 const std::vector<std::string>& Flags);
