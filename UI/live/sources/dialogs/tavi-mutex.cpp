/* The play-list dialog's lock. */
#include "tavi-mutex.h"

namespace tvc
{

void CTaviMutex::Lock()
{
	m_mutex.lock();
	m_owner = std::this_thread::get_id();
}

void CTaviMutex::Unlock()
{
	m_mutex.unlock();
}

} // namespace tvc
