#pragma once
// The common walk of the result-page parsers: one block at a time between two
// markers, the URL cut out of the block, one result line per non-empty block.
#include <functional>
#include <string>
#include <vector>

// Calls `onBlock` for each block of the page (head sections removed) from a
// blockStart through the next blockEnd that is not blank, in page order.
void ForEachResultBlock(std::string page, const std::string& blockStart, const std::string& blockEnd,
                        const std::function<void(const std::string& block)>& onBlock);

int ParseResultBlocks(const std::string& page, const std::string& blockStart, const std::string& blockEnd,
                      const std::function<std::string(const std::string& block)>& urlOf,
                      std::vector<std::string>& list);
