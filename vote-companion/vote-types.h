/* The vote companion's records: one gift (VoteProduct), one team (VoteTeam) and the six
 * default gifts the team cards start with. */
#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace taviplug
{

struct VoteProduct {
	QString name;
	/* UTF-8 */
	std::string picture_url;
	/* The folder that holds the gift's picture file; empty for a default gift. */
	std::string picture_folder;
	int32_t price = 0;
};

struct VoteTeam {
	int64_t tickets = 0;
	/* UTF-8; an empty keyword matches only an empty text. */
	std::string keyword;
	std::string product_id;
	VoteProduct product;
};

struct DefaultGift {
	const char *id;
	const char *name;
	int32_t price;
	const char *picture;
};

/* The default counted gift of team n (1 to 6). */
const DefaultGift &DefaultGiftOfTeam(int n);

} // namespace taviplug
