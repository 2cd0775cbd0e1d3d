#pragma once

// The framework's naming scheme: feature namespaces hold a feature's actions,
// the namespaces under Models hold its value types.
namespace Mivell {

namespace Analytics {}
namespace AppSetup {}
namespace CustomerSupport {}
namespace ForceUpdater {}
namespace Legal {}
namespace UserNotification {}
namespace AugurelEndpoints {}
namespace RemoteContents {}
namespace Review {}
namespace SecretMenu {}
namespace ThirdParties {}
// Debugging helpers.
namespace Debug {}

namespace Models {
namespace AppSetup {}
namespace Authentication {}
namespace CustomerSupport {}
namespace Experiments {}
namespace ForceUpdater {}
namespace Legal {}
namespace Marketing {}
namespace UserNotification {}
namespace Augurel {}
namespace RemoteConfiguration {}
namespace RemoteContents {}
namespace Review {}
namespace SecretMenu {}
namespace ThirdParties {}
} // namespace Models

} // namespace Mivell
