// Running a callable on the GUI thread, the thread that owns the default main
// context: the one way the shell and the program hand work to that thread,
// at once or after a delay.
#pragma once

#include "shell/glib.hpp"

#include <chrono>
#include <functional>

namespace quorvel::shell {

using Tarefa = std::function<void()>;

// From any thread: runs the task once on the GUI thread; at once when called
// from a turn of its main loop, else from the next turn.
void postar(Tarefa tarefa);

// GUI thread: runs the task once after the delay, unless the Fonte is dropped
// first.
[[nodiscard]] Fonte depois(std::chrono::milliseconds atraso, Tarefa tarefa);

// GUI thread: runs the task once the main loop has nothing of a higher
// priority (a lower number) ready, unless the Fonte is dropped first.
[[nodiscard]] Fonte quando_ocioso(int prioridade, Tarefa tarefa);

}  // namespace quorvel::shell
