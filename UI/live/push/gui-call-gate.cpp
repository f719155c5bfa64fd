// GuiCallGate: calls queued to the interface thread with a wait that closing ends.
#include "gui-call-gate.h"

#include <QMetaObject>
#include <QThread>

GuiCallGate::GuiCallGate(QObject *context) : context_(context), state_(std::make_shared<State>())
{
}

bool GuiCallGate::Call(const std::function<void()> &fn)
{
	if (QThread::currentThread() == context_->thread()) {
		if (Closed())
			return false;
		fn();
		return true;
	}
	auto done = std::make_shared<bool>(false);
	{
		std::lock_guard<std::mutex> lock(state_->mutex);
		if (state_->closed)
			return false;
	}
	const std::shared_ptr<State> state = state_;
	QMetaObject::invokeMethod(
	    context_,
	    [state, done, fn] {
		    /* Close runs on this same thread, so it cannot happen while fn runs. */
		    {
			    std::lock_guard<std::mutex> lock(state->mutex);
			    if (state->closed)
				    return;
		    }
		    fn();
		    {
			    std::lock_guard<std::mutex> lock(state->mutex);
			    *done = true;
		    }
		    state->changed.notify_all();
	    },
	    Qt::QueuedConnection);
	std::unique_lock<std::mutex> lock(state_->mutex);
	state_->changed.wait(lock, [&] { return *done || state_->closed; });
	return *done;
}

void GuiCallGate::Close()
{
	{
		std::lock_guard<std::mutex> lock(state_->mutex);
		state_->closed = true;
	}
	state_->changed.notify_all();
}

bool GuiCallGate::Closed() const
{
	std::lock_guard<std::mutex> lock(state_->mutex);
	return state_->closed;
}
