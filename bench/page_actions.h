#pragma once

#include <functional>
#include <string>
#include <vector>

class Session;

// One thing a user does in the window, from the page a user comes from. Its result is the
// frame that shows it or, for a change, its message boxes: the segments are, in turn, the
// click to the first box painted, each answer to the next box painted, and the last answer to
// the page painted with the change.
struct PageAction {
    std::string id;
    bool bare = false;                     // on the bare window (a floor), not the program's window
    int categories = 20;                   // the category lists of the base directory it needs
    int boxes = 0;                         // the message boxes it shows
    std::function<void(Session&)> prelude; // untimed: the page the user comes from
    std::function<void(Session&)> act;     // timed from here
    std::function<void(Session&)> after;   // untimed: puts the page back
    // What the painted frame must hold for the action to be done: the records, the figures, the
    // chart's data. Null: the frame that follows the click is its result.
    std::function<bool(Session&)> shown;
};

const std::vector<PageAction>& PageActions();
const PageAction* FindPageAction(const std::string& id);

// One timed use: the milliseconds of each segment (boxes + 1 of them). The last segment ends
// at the first painted frame that holds the action's final content.
std::vector<double> MeasureOnce(Session& session, const PageAction& action);
