#pragma once

// How long a test waits for what happens by itself (a window shown or made active, a list filled,
// a message box opened, a helper process done) before it calls it a failure. Each wait ends as soon
// as its condition holds, so a passing test never waits this long; the limit is generous so that
// only what never happens fails, not what a loaded machine or Wine does slowly.
inline constexpr int PatienceMs = 60000;
