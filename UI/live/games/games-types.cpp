/* The games meta types and the games windows' images. */
#include "games-types.h"

static void InitGamesQrc()
{
	Q_INIT_RESOURCE(games);
}

namespace games
{

void RegisterGamesMetaTypes()
{
	static const bool registered = [] {
		qRegisterMetaType<zub_user_card_t>("games::zub_user_card_t");
		qRegisterMetaType<zub_image_info_t>("games::zub_image_info_t");
		InitGamesQrc();
		return true;
	}();
	(void)registered;
}

} // namespace games
