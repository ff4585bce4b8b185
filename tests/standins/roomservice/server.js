'use strict';

// Local room service for tests: GraphQL queries and mutations over HTTPS on 127.0.0.1, in-memory state,
// a control endpoint for tests, and (through realtime.js, when present) the real-time endpoint.
//
//   node server.js --cert CERT.pem --key KEY.pem [--port 0] [--ka-ms 60000] [--control-key KEY]
//                  [--ticket-server-url nsgm://127.0.0.1] [--ticket-server-type nsgm]
//                  [--exit-with-stdin 1] [--member-expiry-ms 30000] [--collect-every-ms MS]
//                  [--ticket-order one-at-a-time|all-at-once] [--journal-limit N]
//
// With --collect-every-ms (node --expose-gc) the service collects its garbage that often, so that its
// resident memory at any moment shows what it keeps rather than how far its heap had grown since the
// last collection: a long soak judges it so.
// --journal-limit (default 1000) is how many of the latest requests the control journal keeps: a soak,
// which never reads the journal, keeps few, so that the service's memory settles in its first minutes
// instead of growing while a journal of a thousand requests (several minutes of a full room) fills.
// With --exit-with-stdin 1 the service ends when its standard input closes, so a test process that dies
// never leaves it running.
// The first and only line on stdout is {"port":PORT,"controlKey":"KEY"}; diagnostics go to stderr.

const crypto = require('crypto');
const fs = require('fs');
const https = require('https');
const path = require('path');
const { EventEmitter } = require('events');
const { buildSchema, parse, validate, execute, getOperationAST, GraphQLError } = require('graphql');

const { State } = require('./state.js');
const { makeRootValue } = require('./resolvers.js');
const { MASK, maskValue, maskText } = require('./mask.js');

const MAX_BODY_BYTES = 1 << 20;

function parseOptions(argv) {
    const options = {
        cert: null,
        key: null,
        port: 0,
        host: '127.0.0.1',
        kaMs: 60000,
        controlKey: null,
        ticketServerUrl: 'nsgm://127.0.0.1',
        ticketServerType: 'nsgm',
        exitWithStdin: '0',
        memberExpiryMs: 30000,
        collectEveryMs: 0,
        ticketOrder: 'one-at-a-time',
        journalLimit: 1000,
    };
    const names = {
        '--cert': 'cert', '--key': 'key', '--port': 'port', '--host': 'host', '--ka-ms': 'kaMs',
        '--control-key': 'controlKey', '--ticket-server-url': 'ticketServerUrl',
        '--ticket-server-type': 'ticketServerType', '--exit-with-stdin': 'exitWithStdin',
        '--member-expiry-ms': 'memberExpiryMs', '--collect-every-ms': 'collectEveryMs',
        '--ticket-order': 'ticketOrder', '--journal-limit': 'journalLimit',
    };
    for (let i = 0; i < argv.length; i++) {
        const name = names[argv[i]];
        if (!name || i + 1 >= argv.length) throw new Error(`unknown or incomplete option ${argv[i]}`);
        options[name] = argv[++i];
    }
    options.port = Number(options.port);
    options.kaMs = Number(options.kaMs);
    options.memberExpiryMs = Number(options.memberExpiryMs);
    if (!Number.isInteger(options.memberExpiryMs) || options.memberExpiryMs <= 0) {
        throw new Error('--member-expiry-ms takes a positive whole number');
    }
    options.journalLimit = Number(options.journalLimit);
    if (!Number.isInteger(options.journalLimit) || options.journalLimit <= 0) {
        throw new Error('--journal-limit takes a positive whole number');
    }
    options.collectEveryMs = Number(options.collectEveryMs);
    if (!Number.isInteger(options.collectEveryMs) || options.collectEveryMs < 0) {
        throw new Error('--collect-every-ms takes a whole number');
    }
    if (options.collectEveryMs > 0 && typeof global.gc !== 'function') {
        throw new Error('--collect-every-ms needs node --expose-gc');
    }
    checkTicketOrder(options.ticketOrder, '--ticket-order');
    if (!options.cert || !options.key) throw new Error('--cert and --key are required');
    if (!Number.isInteger(options.port) || !Number.isInteger(options.kaMs) || options.kaMs <= 0) {
        throw new Error('--port and --ka-ms take whole numbers');
    }
    if (!options.controlKey) options.controlKey = crypto.randomBytes(16).toString('hex');
    return options;
}

const TICKET_ORDERS = ['one-at-a-time', 'all-at-once'];

function checkTicketOrder(order, what) {
    if (!TICKET_ORDERS.includes(order)) throw new Error(`${what} is one of ${TICKET_ORDERS.join(', ')}`);
}

function readBody(req) {
    return new Promise((resolve, reject) => {
        const chunks = [];
        let size = 0;
        req.on('data', (chunk) => {
            size += chunk.length;
            if (size > MAX_BODY_BYTES) {
                reject(new Error('body too large'));
                req.destroy();
                return;
            }
            chunks.push(chunk);
        });
        req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
        req.on('error', reject);
    });
}

// The request's header lines in the order they came, the authorisation value masked.
function headerLines(rawHeaders) {
    const lines = [];
    for (let i = 0; i + 1 < rawHeaders.length; i += 2) {
        const name = rawHeaders[i];
        lines.push(`${name}: ${/^authorization$/i.test(name) ? MASK : rawHeaders[i + 1]}`);
    }
    return lines;
}

function send(res, status, body) {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
}

// Service errors keep their type; anything else (a bad variable, a resolver fault) is a TypeError of
// the request, like the real service's input errors.
function formatError(error) {
    const original = error.originalError;
    return {
        errorType: original && original.errorType ? original.errorType : 'TypeError',
        message: error.message,
        path: error.path,
    };
}

function startService(argv) {
    const options = parseOptions(argv);
    const schema = buildSchema(fs.readFileSync(path.join(__dirname, 'schema.graphql'), 'utf8'));
    const state = new State({ journalLimit: options.journalLimit });
    const bus = new EventEmitter();
    bus.setMaxListeners(0);
    const authorize = (token) => state.authorize(token);
    const rootValue = makeRootValue(state, bus, options);
    const expiry = setInterval(() => rootValue.expireMembers(Date.now(), options.memberExpiryMs),
        Math.max(20, Math.min(1000, Math.floor(options.memberExpiryMs / 4))));
    expiry.unref();
    let realtime = null;

    function validateDocument(query) {
        try {
            const document = parse(query);
            return { document, errors: validate(schema, document).map((e) => e.message) };
        } catch (e) {
            return { document: null, errors: [e instanceof GraphQLError ? e.message : String(e)] };
        }
    }

    function handleGraphql(req, res, rawBody) {
        const account = authorize(req.headers.authorization);
        let request = null;
        try {
            request = JSON.parse(rawBody);
        } catch (e) {
            request = null;
        }
        const query = request && typeof request.query === 'string' ? request.query : '';
        const variables = request && request.variables && typeof request.variables === 'object'
            ? request.variables : {};
        const { document, errors } = validateDocument(query);
        const operation = document ? getOperationAST(document) : null;
        const record = {
            operationName: operation && operation.name ? operation.name.value : null,
            operationType: operation ? operation.operation : null,
            authorized: account !== null,
            valid: document !== null && errors.length === 0,
            validationErrors: errors,
            query,
            variables: maskValue(variables),
            rawBody: maskText(rawBody),
            contentType: req.headers['content-type'] || null,
            hasAuthorization: req.headers.authorization !== undefined,
            headerLines: headerLines(req.rawHeaders),
            atMs: Date.now(),  // wall clock, for request rates
        };
        state.recordRequest(record);

        if (!account) {
            send(res, 401, { errors: [{ errorType: 'UnauthorizedException', message: 'Unauthorized' }] });
            return;
        }
        if (request === null) {
            send(res, 400, { errors: [{ errorType: 'MalformedHttpRequestException', message: 'body is not JSON' }] });
            return;
        }
        const canned = record.operationName ? state.takeAnswer(record.operationName) : null;
        if (canned) {
            record.canned = true;
            const status = canned.status ?? 200;
            send(res, status, canned.bodyText !== undefined ? canned.bodyText : (canned.body ?? {}));
            return;
        }
        if (!record.valid) {
            send(res, 200, { data: null, errors: errors.map((message) => ({ errorType: 'ValidationError', message })) });
            return;
        }
        if (record.operationType === 'subscription') {
            send(res, 200, {
                data: null,
                errors: [{ errorType: 'UnsupportedOperation', message: 'subscriptions use the real-time endpoint' }],
            });
            return;
        }
        const result = execute({
            schema, document, rootValue, variableValues: variables,
            contextValue: { account, state, bus, options },
        });
        const answer = { data: result.data ?? null };
        if (result.errors && result.errors.length) answer.errors = result.errors.map(formatError);
        record.errors = answer.errors ?? [];
        send(res, 200, answer);
    }

    // Commands of the control endpoint; anything else goes to the real-time part.
    const commands = {
        addToken: (body) => { state.addToken(body); return { ok: true }; },
        revokeToken: (body) => ({ revoked: state.revokeToken(body.token) }),
        addRoom: (body) => ({ roomId: state.addRoom(body).roomId }),
        room: (body) => {
            const room = state.rooms.get(body.roomId);
            return room ? { room: state.snapshot(room) } : { room: null };
        },
        blockUser: (body) => { state.room(body.roomId).blockedUserIds.add(body.userId); return { ok: true }; },
        queueAnswer: (body) => {
            if (typeof body.operation !== 'string') throw new Error('queueAnswer needs an operation');
            return { queued: state.queueAnswer(body.operation, body) };
        },
        requests: () => ({ requests: state.requests, dropped: state.droppedRequests }),
        clearRequests: () => { state.requests.length = 0; state.droppedRequests = 0; return { ok: true }; },
        tickets: () => ({ tickets: [...state.tickets.values()] }),
        validate: (body) => ({ errors: validateDocument(String(body.query ?? '')).errors }),
        config: (body) => {
            for (const key of ['ticketServerUrl', 'ticketServerType']) {
                if (typeof body[key] === 'string') options[key] = body[key];
            }
            if (body.ticketTimeoutMs !== undefined) {
                if (!Number.isInteger(body.ticketTimeoutMs) || body.ticketTimeoutMs <= 0) {
                    throw new Error('ticketTimeoutMs takes a positive whole number');
                }
                options.ticketTimeoutMs = body.ticketTimeoutMs;
            }
            if (body.ticketOrder !== undefined) {
                checkTicketOrder(body.ticketOrder, 'ticketOrder');
                options.ticketOrder = body.ticketOrder;
            }
            return { ok: true, ticketOrder: options.ticketOrder };
        },
        // {roomId, clientId}: the member is gone from the room; the others hear it leave, the member
        // itself is not told (as when the service dropped it while it was away).
        removeMember: (body) => ({ removed: rootValue.removeMember(body.roomId, body.clientId) }),
        // {roomId, clientId, roomEnterType?: "normal"|"temporary", isRecording?: bool}: changes the
        // member's record silently, as if the notifications were lost.
        setMember: (body) => {
            const found = state.room(body.roomId).members.find((m) => m.clientId === body.clientId);
            if (!found) throw new Error(`${body.clientId} is not in ${body.roomId}`);
            if (body.roomEnterType !== undefined) {
                if (body.roomEnterType !== 'normal' && body.roomEnterType !== 'temporary') {
                    throw new Error('roomEnterType is "normal" or "temporary"');
                }
                found.roomEnterType = body.roomEnterType;
            }
            if (body.isRecording !== undefined) found.isRecording = body.isRecording === true;
            return { ok: true };
        },
        // {roomId, on}: GetRoom for this room answers with a service error while on.
        failGetRoom: (body) => {
            if (typeof body.roomId !== 'string') throw new Error('failGetRoom needs a roomId');
            if (body.on === false) state.failingGetRoom.delete(body.roomId);
            else state.failingGetRoom.add(body.roomId);
            return { ok: true };
        },
    };

    function handleControl(req, res, command, rawBody) {
        const key = req.headers['x-control-key'];
        if (typeof key !== 'string' || key.length !== options.controlKey.length ||
            !crypto.timingSafeEqual(Buffer.from(key), Buffer.from(options.controlKey))) {
            send(res, 403, { error: 'control key required' });
            return;
        }
        let body = {};
        try {
            body = rawBody ? JSON.parse(rawBody) : {};
        } catch (e) {
            send(res, 400, { error: 'body is not JSON' });
            return;
        }
        try {
            let result;
            if (Object.prototype.hasOwnProperty.call(commands, command)) {
                result = commands[command](body);
            } else if (realtime && typeof realtime.control === 'function') {
                result = realtime.control(command, body);
            }
            if (result === undefined) {
                send(res, 404, { error: `unknown command ${command}` });
                return;
            }
            send(res, 200, result);
        } catch (e) {
            send(res, 400, { error: e.message });
        }
    }

    const server = https.createServer({
        cert: fs.readFileSync(options.cert),
        key: fs.readFileSync(options.key),
    }, (req, res) => {
        const url = new URL(req.url, 'https://localhost');
        readBody(req).then((rawBody) => {
            if (req.method === 'POST' && url.pathname === '/graphql') {
                handleGraphql(req, res, rawBody);
            } else if (req.method === 'POST' && url.pathname.startsWith('/control/')) {
                handleControl(req, res, decodeURIComponent(url.pathname.slice('/control/'.length)), rawBody);
            } else {
                send(res, 404, { error: 'not found' });
            }
        }, (e) => {
            send(res, 413, { error: e.message });
        });
    });
    // A member's room client sends its keep-alive every 10 s on one kept connection, and a hosted service
    // keeps an idle connection about a minute. Node's own 5 s would make every keep-alive a new TLS
    // handshake, and the handshakes' native allocations grow the service's memory over a long room.
    server.keepAliveTimeout = 65000;
    server.on('close', () => clearInterval(expiry));

    const ctx = { server, schema, state, bus, options, authorize };
    try {
        realtime = require('./realtime.js').attach(ctx);
    } catch (e) {
        // Only realtime.js itself may be missing; a module missing inside it is a fault to report.
        if (e.code !== 'MODULE_NOT_FOUND' || !String(e.message).startsWith("Cannot find module './realtime.js'")) throw e;
    }

    return new Promise((resolve) => {
        server.listen(options.port, options.host, () => {
            resolve({ server, options, state, bus, realtime });
        });
    });
}

if (require.main === module) {
    let args;
    try {
        args = process.argv.slice(2);
        parseOptions(args);
    } catch (e) {
        process.stderr.write(`roomservice: ${e.message}\n`);
        process.exit(2);
    }
    startService(args).then(({ server, options }) => {
        process.stdout.write(`${JSON.stringify({ port: server.address().port, controlKey: options.controlKey })}\n`);
        if (options.collectEveryMs > 0) setInterval(() => global.gc(), options.collectEveryMs).unref();
    });
    for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
    if (parseOptions(args).exitWithStdin === '1') {
        process.stdin.on('end', () => process.exit(0));
        process.stdin.on('error', () => process.exit(0));
        process.stdin.resume();
    }
}

module.exports = { startService, parseOptions };
