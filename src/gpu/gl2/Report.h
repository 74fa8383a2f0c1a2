#pragma once
// Reports a failed check whose text names the state it is about, where the check itself was
// already made in other words. Same text form as ORU_ASSERT and ORU_ASSERT_MSG.

#include "assert/Assert.h"

#define ORU_GPU_REPORT(expr) ::oru::assertionFailed(ORU_ASSERT_TEXT(expr))
#define ORU_GPU_REPORT_MSG(expr, msg) ::oru::assertionFailed(ORU_ASSERT_TEXT(expr) " " #msg)
