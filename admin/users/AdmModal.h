#pragma once

// How the administration dialogs run modally: exec(), or what a test puts in
// its place to fill the dialog and press its buttons.

#include <functional>

template <class Form>
class TModalRunner
{
public:
    using Runner = std::function<int(Form&)>;
    static void set(Runner runner) { runner_() = std::move(runner); }
    static int run(Form& form) { return runner_() ? runner_()(form) : form.exec(); }

private:
    static Runner& runner_()
    {
        static Runner runner;
        return runner;
    }
};
