#pragma once
// The stored form of the report and event queues: every text followed by
// "+++", oldest first, in one preferences value.
#include <deque>
#include <string>
#include <vector>

namespace TAMSEL {

// The texts of a stored queue in order, empty pieces dropped.
std::vector<std::string> SplitStoredQueue(const std::string& stored);
std::string JoinStoredQueue(const std::deque<std::string>& texts);
// A JSON text that can never hold the separator: within a JSON string a "+"
// right after another "+" is written \u002b (the same character once read).
// Outside strings JSON has no "++", so only strings change. Texts without
// "+++" are returned as they are.
std::string QueueSafeJson(std::string json);

}  // namespace TAMSEL
