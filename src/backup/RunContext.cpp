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
    // A failure goes before any warning: the notice of a failed run must not show a harmless note.
    if (!failed) {
        problem.clear();
    }
    failed = true;
    noteProblem(*this);
}

void RunContext::warn()
{
    warned = true;
    noteProblem(*this);
}
