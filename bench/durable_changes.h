#pragma once

#include <map>
#include <string>

class Session;

// Times `count` adds, modifies and deletes on the income page, each from its click to the
// moment its handler tells the result (the change is then committed durably), with the
// message boxes answered at once; beside them a raw SQLite insert and delete of one row each
// in a copy of the same file, with the same durability settings, as the floor of the disk.
// Gives the medians and 99th percentiles in ms ("add_p99", "floor_insert_p99", ...).
std::map<std::string, double> TimeDurableChanges(Session& session, int count);
