#include "backup/RunContext.h"

#include "backup/RunView.h"

namespace {

void noteProblem(RunContext &ctx)
{
    if (ctx.problem.isEmpty()) {
        ctx.problem = ctx.view.lastLogLine();
    }
}

} // namespace

void RunContext::fail()
{
    failed = true;
    noteProblem(*this);
}

void RunContext::warn()
{
    warned = true;
    noteProblem(*this);
}
