/*
 * Implements the network thread's state interface as a recorder for tests. The code under test
 * writes through the overridden methods, and the test reads the results back through the extra
 * getters. Each group of fields has its own shared_mutex, which writers take exclusively and
 * getters take shared; the shutdown flag is atomic instead. The packet sender is made at
 * construction and owned here, so the code under test and the test share one queue.
 */
#pragma once
// The shared state as the network thread sees it, without a window, fonts or
// terrain: what the network system and its session write into it is kept
// for the test to read.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "client/network/network_state_access.hpp"
#include "net/remote/keys.hpp"

namespace qnr::test {

using qnr::client::kServerSyncUnknown;

class TestState final : public qnr::client::NetworkStateAccess {
  public:
    TestState() : sender_(std::move(*qnr::client::PacketSender::create())) {}

    void set_shutdown() override { shutdown.store(true); }
    std::shared_ptr<vessik::net::RandomSource> random() override {
        return vessik::net::system_random();
    }
    qnr::client::PacketSender& packet_sender() override { return *sender_; }
    // Runs fn under the exclusive lock, so the caller's read-modify-write of the offset cannot
    // interleave with server_sync_ms().
    void with_server_sync_ms(const std::function<void(std::int32_t&)>& fn) override {
        std::unique_lock lock(status_mutex_);
        fn(server_sync_ms_);
    }
    void set_link_lost(bool lost) override {
        std::unique_lock lock(status_mutex_);
        link_lost_ = lost;
        // Losing the link also forgets the offset. Regaining the link leaves the offset as it is.
        if (lost) server_sync_ms_ = kServerSyncUnknown;
    }
    qnr::client::SkySnapshot sky() override {
        std::shared_lock lock(sky_mutex_);
        // Copies the simulation and the synced flag under one lock, so the two always agree.
        return {sim_, orbit_synced_};
    }
    // Taken at once: the catch-up of a stale one is the state's business.
    void synchronize_sky(qnr::orbit::OrbitSim sim) override {
        std::unique_lock lock(sky_mutex_);
        sim_ = std::move(sim);
        orbit_synced_ = true;
    }
    void add_chat_line(std::string line) override {
        std::unique_lock lock(chat_mutex_);
        chat_.push_back(std::move(line));
    }

    std::int32_t server_sync_ms() {
        std::shared_lock lock(status_mutex_);
        return server_sync_ms_;
    }
    bool link_lost() {
        std::shared_lock lock(status_mutex_);
        return link_lost_;
    }
    bool orbit_synced() {
        std::shared_lock lock(sky_mutex_);
        return orbit_synced_;
    }
    qnr::orbit::OrbitsimCheckpoint sim_checkpoint() {
        std::shared_lock lock(sky_mutex_);
        return sim_.checkpoint();
    }
    std::vector<std::string> chat() {
        std::shared_lock lock(chat_mutex_);
        return chat_;
    }

    std::atomic<bool> shutdown{false};

  private:
    std::unique_ptr<qnr::client::PacketSender> sender_;
    std::shared_mutex status_mutex_;
    std::int32_t server_sync_ms_ = kServerSyncUnknown;
    bool link_lost_ = false;
    std::shared_mutex sky_mutex_;
    // Starts from the default checkpoint and counts as unsynced until synchronize_sky replaces it.
    qnr::orbit::OrbitSim sim_ = qnr::orbit::OrbitSim::with_default_checkpoint();
    bool orbit_synced_ = false;
    std::shared_mutex chat_mutex_;
    std::vector<std::string> chat_;
};

}  // namespace qnr::test
