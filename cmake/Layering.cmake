# Who may use whom, in one place. The link lines (ZaveTargets.cmake,
# App/CMakeLists.txt, Mivell/CMakeLists.txt) and the include check
# (CheckLayering.cmake) both read these tables.

# The ten libraries and which of them each may link.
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

# The framework and the app's rooms, each a static library linked into the
# executable Zave. Mivell is Mivell/Sources; App<Folder> is App/<Folder>;
# App/UI/<Family> is AppUI<Family>, whose row is its own when it has one, else
# AppUI. In a row, AppUI<Family> names one family and AppUI every family.
# A row lists the rooms (and libraries) whose headers the room may include; a
# room always includes its own, and every room may use the platform layers.
# A new folder under App/ needs a row here before it builds.
set(ZAVE_LINKS_Mivell ${ZAVE_LIBRARIES})
# Inside the framework each folder of Mivell/Sources/Components is a room
# Mivell<Folder>, and the rest of Mivell/Sources is MivellCommon, below them
# all. A component uses Common and the components below it; the manager
# (MivellManager) is the one room that wires the components together. In
# another room's row, Mivell names the whole framework.
set(ZAVE_LINKS_MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellAugurel MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellCustomerSupport MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellMigration MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellRemoteContents MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellMarketing MivellAugurel MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellAnalytics MivellMarketing MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellUserNotification MivellAnalytics MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellSecretMenu MivellAnalytics MivellAugurel MivellRemoteContents MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellLegal MivellAugurel MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellAppSetup MivellAnalytics MivellRemoteContents MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellRemoteConfiguration MivellAppSetup MivellAugurel MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellForceUpdater MivellAnalytics MivellAppSetup MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellReview MivellForceUpdater MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellLaunch MivellAnalytics MivellAugurel MivellMigration MivellRemoteContents MivellSecretMenu
    MivellCommon ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_MivellManager MivellAnalytics MivellAppSetup MivellAugurel MivellCustomerSupport MivellForceUpdater
    MivellLegal MivellMarketing MivellMigration MivellRemoteConfiguration MivellRemoteContents MivellReview
    MivellSecretMenu MivellUserNotification MivellLaunch MivellCommon ${ZAVE_LIBRARIES})
# Inside MivellCommon each folder of Mivell/Sources/Common is a layer, lowest
# first: a folder includes its own headers and those of the folders before it,
# never a later one, so that no two folders include each other. The models are
# plain records; the state holds them; the bridge to the store builds on the state.
set(ZAVE_MIVELL_COMMON_LAYERS Utilities Witnesses SystemSingletons Models Configurations State Bridge Networking
    Presentation)
# App/Resources is the resource bundle: the text table and its accessors, the
# bundle accessor. The model and everything above it read their texts there.
set(ZAVE_LINKS_AppResources "")
set(ZAVE_LINKS_AppModels AppResources Mivell ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_AppBackend AppModels AppResources Mivell ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_AppState AppModels AppResources AppBackend Mivell ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_AppDependencies AppModels AppResources AppBackend Mivell ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_AppMetrics AppLogic AppState AppDependencies AppShared AppModels AppResources AppBackend Mivell
    ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_AppLogic AppState AppDependencies AppShared AppModels AppResources AppBackend Mivell
    ${ZAVE_LIBRARIES})
set(ZAVE_LINKS_AppShared AppModels AppResources Mivell ${ZAVE_LIBRARIES})
# A screen family includes its own room and the shared ones: App/UI/Shared
# (AppUIShared) holds the styles, headers and cells that several families draw.
set(ZAVE_LINKS_AppUI AppUIShared AppShared AppLogic AppState AppDependencies AppMetrics AppModels AppResources
    AppBackend Mivell ${ZAVE_LIBRARIES})
# A family that shows another family's screens builds them through that
# family's routes.
set(ZAVE_LINKS_AppUIClassDetails ${ZAVE_LINKS_AppUI} AppUIClassSettings AppUIPlayer AppUIPoses)
set(ZAVE_LINKS_AppUICoursePicker ${ZAVE_LINKS_AppUI} AppUIOnboarding)
set(ZAVE_LINKS_AppApplication AppUI AppShared AppLogic AppState AppDependencies AppMetrics AppModels AppResources
    AppBackend Mivell ${ZAVE_LIBRARIES})
# Tests of the app and of the framework see what they test, not its Internals/.
# The framework's tests may use the app's settings record as the concrete
# settings type of a set-up answer.
set(ZAVE_LINKS_AppTests ${ZAVE_LINKS_AppApplication} AppApplication)
set(ZAVE_LINKS_MivellTests Mivell AppBackend AppModels ${ZAVE_LIBRARIES})

# Our platform layers, lowest first. A layer may include the layers before it,
# never a later one, one of the system's libraries or the app. UIKit is the
# interface toolkit; PhoneEmulator, above it, plays the phone (the runner, the
# driver, the device screen page).
set(ZAVE_PLATFORM_LAYERS Runtime Diffing Dispatch Foundation Security Promises Crypto Gzip HTTPClient Placeholder MessageUI UIKit PhoneEmulator AttributedText LayoutHelper AnimationPlayer AVFoundation AdSupport AdServices StoreKit UserNotifications MediaPlayer SystemConfiguration AnalyticsKit Vornic Lingrel Sardel Prestal SardelElements)

# The toolkit (UIKit) is made of parts, each a folder Platform/UIKit/<Part> and
# a target UIKit<Part>; the target UIKit links them all. Parts are listed lowest
# first, and a part's row names the parts it may include (it always includes
# its own): drawing and images at the bottom, text on them, the views and their
# controllers above, and the controls and the lists (with scrolling) on the
# views. Toward the other layers the parts are the layer UIKit.
set(ZAVE_UIKIT_PARTS Drawing Text Views Controls Lists)
set(ZAVE_UIKIT_PART_Drawing "")
set(ZAVE_UIKIT_PART_Text Drawing)
set(ZAVE_UIKIT_PART_Views Text Drawing)
set(ZAVE_UIKIT_PART_Controls Views Text Drawing)
set(ZAVE_UIKIT_PART_Lists Views Text Drawing)

# A layer's tests (Platform/<Layer>/Tests) may also include the later layers in
# its row ZAVE_PLATFORM_TESTS_<Layer>: the toolkit's tests play it on the phone.
set(ZAVE_PLATFORM_TESTS_UIKit PhoneEmulator)
