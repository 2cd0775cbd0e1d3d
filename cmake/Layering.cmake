# Which of the system's libraries each library may link, in one place.
# The link lines (ZaveTargets.cmake) and the include check (CheckLayering.cmake)
# both read this table.
set(ZAVE_LIBRARIES Mornel Oclund Varnet Netrove Stovra Hestora VornicPersistence Ostrel Quivet Tavlo)

set(ZAVE_LINKS_Mornel "")
set(ZAVE_LINKS_Oclund "")
set(ZAVE_LINKS_Varnet "")
set(ZAVE_LINKS_Netrove "")
set(ZAVE_LINKS_Stovra Varnet)
set(ZAVE_LINKS_Hestora Stovra Varnet)
set(ZAVE_LINKS_VornicPersistence Mornel)
set(ZAVE_LINKS_Ostrel Mornel)
set(ZAVE_LINKS_Quivet Oclund Mornel Stovra)
set(ZAVE_LINKS_Tavlo Hestora Oclund Mornel Varnet Quivet Stovra)

# The app (App/ and Mivell/) links all ten.
set(ZAVE_LINKS_App ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_Mivell ${ZAVE_LIBRARIES})

# Our platform layers, lowest first. A layer may use the layers before it and
# never one of the system's libraries or the app.
set(ZAVE_PLATFORM_LAYERS Runtime Diffing Dispatch Foundation Security Promises Crypto Gzip HTTPClient Placeholder MessageUI UIKit AttributedText LayoutHelper AVFoundation AdSupport AdServices StoreKit UserNotifications MediaPlayer SystemConfiguration AnalyticsKit Vornic Lingrel Sardel Prestal SardelElements)
