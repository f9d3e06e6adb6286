#pragma once
// The outside addresses the windows open: the maker's web site, its product
// and download pages and its support address. They are build-time constants,
// kept in this one header; each can be replaced at configure time by defining
// the macro of the same name (for example -DRR_HOME_URL=\"https://...\").
// The program never fetches any of them: it only hands them to the desktop
// (QDesktopServices::openUrl) or shows them as links.

#ifndef RR_HOME_URL
#define RR_HOME_URL "https://www.pelmora.example/"
#endif
// The site's address as it is shown beside "Website:" and under links.
#ifndef RR_HOME_TEXT
#define RR_HOME_TEXT "www.pelmora.example"
#endif
#ifndef RR_SUPPORT_MAIL
#define RR_SUPPORT_MAIL "support@pelmora.example"
#endif
// The backup-password product that unlocks an encrypted backup.
#ifndef RR_KEYLOOSEN_URL
#define RR_KEYLOOSEN_URL "https://www.pelmora.example/keyloosen/"
#endif
// The fuller recovery product behind the all-data button.
#ifndef RR_FULL_RECOVERY_URL
#define RR_FULL_RECOVERY_URL "https://www.pelmora.example/data-recovery/"
#endif
#ifndef RR_FULL_RECOVERY_BUY_URL
#define RR_FULL_RECOVERY_BUY_URL "https://www.pelmora.example/data-recovery/buy/"
#endif
// Download pages of the maker's products. The start-up notice's middle
// button opens the first, the fuller data-recovery product's.
#ifndef RR_DOWNLOAD1_URL
#define RR_DOWNLOAD1_URL "https://www.pelmora.example/download/data-recovery/"
#endif
#ifndef RR_DOWNLOAD2_URL
#define RR_DOWNLOAD2_URL "https://www.pelmora.example/download/keyloosen/"
#endif
#ifndef RR_DOWNLOAD3_URL
#define RR_DOWNLOAD3_URL "https://www.pelmora.example/download/phone-transfer/"
#endif
// The start-up notice's left and right downloads: this program itself and
// the maker's ad-removal product.
#ifndef RR_CHATREVIVER_DOWNLOAD_URL
#define RR_CHATREVIVER_DOWNLOAD_URL "https://www.pelmora.example/download/chatreviver/"
#endif
#ifndef RR_CLUTTERBANE_DOWNLOAD_URL
#define RR_CLUTTERBANE_DOWNLOAD_URL "https://www.pelmora.example/download/clutterbane/"
#endif
// The local help page, relative to the resource folder; the Help menu opens
// it as "file:///" + resource folder + "/" + this.
#ifndef RR_HELP_PAGE
#define RR_HELP_PAGE "Free Chatreviver(Linux)-Pel/index.html"
#endif
