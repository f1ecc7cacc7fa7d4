#pragma once

// What a window does while it waits for records still being read: the busy cursor, sent to the
// display at once, with no event delivered meanwhile, so that the window keeps what it shows
// (no page half filled, no click handled twice) and paints once the wait is over.
void ShowWaiting(bool waiting);
