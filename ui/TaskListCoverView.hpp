#pragma once
// A plain view laid over part of a list screen as a cover: it takes the
// touches that land on it and has no behaviour of its own (whoever lays it
// decides what a touch on it does). Main thread.

#include "platform/View.hpp"

class TaskListCoverView : public platform::View {
public:
    using platform::View::View;
    std::string kindName() const override { return "TaskListCoverView"; }
};
