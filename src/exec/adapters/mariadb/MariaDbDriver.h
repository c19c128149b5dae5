#pragma once

#include <memory>
#include <string>

#include "exec/adapters/mariadb/MariaDbSettings.h"
#include "exec/adapters/store/StoreDriver.h"
#include "exec/adapters/store/StoreUrl.h"

namespace vorn {

/// Makes the driver of `mariadb://user:password@host[:port][,host[:port]…]/database?options`.
ExecResult makeMariaDbDriver(StoreUrl& url, const std::string& sessionName,
                             std::shared_ptr<StoreDriver>& driver);

class MariaDbDriver : public StoreDriver {
 public:
  explicit MariaDbDriver(MariaDbSettings settings);

  std::string name() const override;
  ExecResult open(std::unique_ptr<StoreConnection>& connection) override;

 private:
  const MariaDbSettings m_settings;
};

}  // namespace vorn
