-- wrk script: POST GetAtividades on every request of every keep-alive connection.
-- The period comes from the environment (automation dates): FIRST_DAY, LAST_DAY.
--
-- Every wrk thread runs its own Lua state, so each counts its own replies;
-- done() (in the main state) adds up what setup() kept of every thread.
-- A reply counts as good only with status 200 and an "ok":true envelope.
local first = os.getenv("FIRST_DAY") or "46368"
local last = os.getenv("LAST_DAY") or first

wrk.method = "POST"
wrk.path = "/KPU51200.rdmGerenciaProcessoUnidade"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"jsonrpc":"2.0","id":1,"method":"GetAtividades","params":["0001",' ..
  '{"$ref":{"$date":' .. first .. '}},{"$ref":{"$date":' .. last .. '}},' ..
  '{"$ref":"T"},{"$ref":"T"},{"$ref":"T"},{"$ref":"T"},{"$ref":"T"},{"$ref":"T"}]}'

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

-- Per thread (these globals live in each thread's own state).
replies = 0
bad_status = 0
rpc_errors = 0
envelope_failures = 0

function response(status, headers, body)
  replies = replies + 1
  if status ~= 200 then
    bad_status = bad_status + 1
    return
  end
  -- The envelope comes first in the reply; a quote inside a JSON string is
  -- escaped, so these texts cannot come from the data.
  local head = body:sub(1, 200)
  if head:find('"error":{', 1, true) then
    rpc_errors = rpc_errors + 1
  elseif not head:find('"ok":true', 1, true) then
    envelope_failures = envelope_failures + 1
  end
end

function done(summary, latency, requests)
  local total = { replies = 0, bad_status = 0, rpc_errors = 0, envelope_failures = 0 }
  for _, thread in ipairs(threads) do
    for name, _ in pairs(total) do
      total[name] = total[name] + thread:get(name)
    end
  end
  local failed = total.bad_status + total.rpc_errors + total.envelope_failures
  local errors = summary.errors
  local socket_errors = errors.connect + errors.read + errors.write + errors.timeout
  io.write(string.format("requests: %d, replies read: %d, failed replies: %d " ..
    "(status not 200: %d, JSON-RPC errors: %d, ok:false: %d), socket errors: %d, p50 %.2f ms, p99 %.2f ms\n",
    summary.requests, total.replies, failed, total.bad_status, total.rpc_errors, total.envelope_failures,
    socket_errors, latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
