// Bad arguments through the ten exports, one table of rows (arguments_support.h says what a
// row checks). Each row is its own test, named after the row.
#include <gtest/gtest.h>

#include "arguments_support.h"

namespace {

class ArgumentTable : public testing::TestWithParam<args::Row> {};

TEST_P(ArgumentTable, GivesTheDocumentedResultAndChangesNothingElse) {
    const args::Row& row = GetParam();
    args::Ctx ctx = args::Prepare();
    if (HasFailure()) {
        args::Finish(ctx);
        FAIL() << "row " << row.name << ": the sessions could not be prepared";
    }
    row.call(ctx);
    args::CheckRow(row, ctx);
    args::Finish(ctx);
}

// A test name from the row's name: letters and digits kept, every other run of characters one
// underscore.
std::string TestName(const testing::TestParamInfo<args::Row>& info) {
    std::string name;
    for (char c : info.param.name) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ArgumentTable, testing::ValuesIn(args::AllRows()), TestName);

}  // namespace
