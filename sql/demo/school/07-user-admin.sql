/* User administration on the demo school: the director's account (role 1,
   the class journal and her class 1А), the teachers' accounts the host's
   login shows (a class teacher's, a blocked, an expired and a must-change
   one; "Морозов" has none), a read-only inspector, the fixture's non-staff
   users, subjects of the classes with some class-journal access, and
   connections of the last two days, one of them open now.
   Buttons: the employee's bar gets the account and the class-journal access;
   the school's bar (the bar of the school's top rule, made here when no
   other area gave it one) gets the non-staff users and the users'
   information. */

SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE W BIGINT;
DECLARE C BIGINT;
DECLARE S BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_FIND(59, 'Белова') RETURNING_VALUES :W;
  INSERT INTO FX_ACCOUNT (USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, MUST_CHANGE, EXP_DATE)
    VALUES (10, :W, 1, 'belova', 'e10adc3949ba59abbe56e057f20f883e', 0, 0, NULL);
  EXECUTE PROCEDURE DEMO_FIND(48, '1А') RETURNING_VALUES :C;
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (10, 15, NULL, 0);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (10, 46, NULL, 0);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (10, 50, :C, 0);

  /* The host's tasks as applications: the school for every account below,
     the competition's criteria for the director alone; the pupils' files
     (application 50) open on the account's class. */
  INSERT INTO FX_USER_APP (LEVEL_ID, LEVEL_NAME, SORT_ORDER) VALUES (1, 'Образовательное учреждение', 0);
  INSERT INTO FX_USER_APP (LEVEL_ID, LEVEL_NAME, SORT_ORDER) VALUES (7, 'Критерии конкурса', 5);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (10, 1, NULL, 0);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (10, 7, NULL, 0);

  /* The class teacher of 1А ("klass1a"); "Зуева" blocked ("zueva123"),
     "Тихонов" with a password that expired the day before the set-up
     ("tikhonov1"); the
     fixture's account of "Соколова" (the employee 4294967310, "123456")
     chooses her own password at the first login. */
  EXECUTE PROCEDURE DEMO_FIND(59, 'Кравченко') RETURNING_VALUES :W;
  INSERT INTO FX_ACCOUNT (USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, MUST_CHANGE, EXP_DATE)
    VALUES (11, :W, 8, 'kravchenko', '259991399c7c4195a96aaa46bae8b6f5', 0, 0, NULL);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (11, 1, NULL, 0);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (11, 46, NULL, 0);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (11, 50, :C, 0);
  EXECUTE PROCEDURE DEMO_FIND(59, 'Зуева') RETURNING_VALUES :W;
  INSERT INTO FX_ACCOUNT (USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, MUST_CHANGE, EXP_DATE)
    VALUES (12, :W, 8, 'zueva', 'd4704352fa15efef6039a8b90a7fb7d3', 1, 0, NULL);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (12, 1, NULL, 0);
  EXECUTE PROCEDURE DEMO_FIND(59, 'Тихонов') RETURNING_VALUES :W;
  INSERT INTO FX_ACCOUNT (USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, MUST_CHANGE, EXP_DATE)
    VALUES (13, :W, 9, 'tikhonov', 'e55a86596765a5bdf76468ba4c62bb5e', 0, 0,
            DATEADD(-1 DAY TO (SELECT FIRST 1 MADE_ON FROM DEMO_YEAR)));
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (13, 1, NULL, 0);
  UPDATE FX_ACCOUNT SET USER_NAME = 'sokolova' WHERE USER_ID = 2;
  /* The district's inspector ("orlova1"): a deputy director's role, the
     school and the criteria for viewing only (the READ_ONLY mark the
     school's administration sets; the account's window keeps it). */
  INSERT INTO FX_ACCOUNT (USER_ID, OBJ_ID, USER_TYPE, USER_NAME, PWD, IS_BLOCKED, MUST_CHANGE, EXP_DATE, LAST_NAME,
                          FIRST_NAME, MIDDLE_NAME)
    VALUES (14, NULL, 6, 'orlova', 'a5f291335b0ddf165e5ecaf9d244db02', 0, 0, NULL, 'Орлова', 'Галина', 'Петровна');
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (14, 1, NULL, 1);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (14, 7, NULL, 1);
  INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, ROOT_OBJ_ID, READ_ONLY) VALUES (2, 1, NULL, 0);
  /* Who changed a value, as its tooltip names him. */
  INSERT INTO FX_USER (USER_ID, FIO) VALUES (11, 'Кравченко Наталья Юрьевна');
  INSERT INTO FX_USER (USER_ID, FIO) VALUES (12, 'Зуева Лариса Михайловна');
  INSERT INTO FX_USER (USER_ID, FIO) VALUES (13, 'Тихонов Олег Борисович');
  UPDATE FX_USER SET FIO = 'Соколова Елена Викторовна' WHERE USER_ID = 2;

  /* Four subjects in every class of the demo; the director keeps two in 1А. */
  FOR SELECT O.OBJ_ID FROM OBJECTS O WHERE O.TYPE_ID = 8
        AND EXISTS (SELECT 1 FROM LINKS L WHERE L.OBJ_ID = O.OBJ_ID AND L.DATE_DEL IS NULL)
        AND NOT EXISTS (SELECT 1 FROM FX_CLASS_SUBJECT S WHERE S.CLASS_ID = O.OBJ_ID)
      INTO :S
  DO
  BEGIN
    INSERT INTO FX_CLASS_SUBJECT (CLASS_ID, SUBJECT_ID, SUBJECT_CAPTION, SORT_ORDER) VALUES (:S, 9001, 'Русский язык', 1);
    INSERT INTO FX_CLASS_SUBJECT (CLASS_ID, SUBJECT_ID, SUBJECT_CAPTION, SORT_ORDER) VALUES (:S, 9002, 'Математика', 2);
    INSERT INTO FX_CLASS_SUBJECT (CLASS_ID, SUBJECT_ID, SUBJECT_CAPTION, SORT_ORDER) VALUES (:S, 9004, 'Литературное чтение', 3);
    INSERT INTO FX_CLASS_SUBJECT (CLASS_ID, SUBJECT_ID, SUBJECT_CAPTION, SORT_ORDER) VALUES (:S, 9005, 'Окружающий мир', 4);
  END
  INSERT INTO FX_CJ_ACCESS (USER_ID, CLASS_ID, SUBJECT_ID) VALUES (10, :C, 9001);
  INSERT INTO FX_CJ_ACCESS (USER_ID, CLASS_ID, SUBJECT_ID) VALUES (10, :C, 9002);

  DELETE FROM FX_CONNECTION;
  INSERT INTO FX_CONNECTION (ID, USER_ID, DATE_START, DATE_EXIT, PC_NAME, TASK_CAPTION)
    VALUES (1, 10, DATEADD(-2 HOUR TO CURRENT_TIMESTAMP), NULL, 'ДИРЕКТОР', 'Образовательное учреждение');
  INSERT INTO FX_CONNECTION (ID, USER_ID, DATE_START, DATE_EXIT, PC_NAME, TASK_CAPTION)
    VALUES (2, 3, DATEADD(-26 HOUR TO CURRENT_TIMESTAMP), DATEADD(-25 HOUR TO CURRENT_TIMESTAMP), 'БИБЛИОТЕКА',
            'Библиотека');
  INSERT INTO FX_CONNECTION (ID, USER_ID, DATE_START, DATE_EXIT, PC_NAME, TASK_CAPTION)
    VALUES (3, 10, DATEADD(-30 HOUR TO CURRENT_TIMESTAMP), DATEADD(-29 HOUR TO CURRENT_TIMESTAMP), 'ДИРЕКТОР',
            'Классный журнал');

  /* The employee's bar (the staff rule's) and the school's (the top rule's). */
  EXECUTE PROCEDURE DEMO_BUTTON(14, 3206, 'Учётная запись', 1, NULL, 'USER_ADMINISTRATION');
  EXECUTE PROCEDURE DEMO_BUTTON(14, 3206, 'Доступ к журналам', 2, NULL, 'USER_CJ_ACCESS');
  EXECUTE PROCEDURE DEMO_BUTTON(2, 3207, 'Внештатные пользователи', 1, NULL, 'USER_ADMINISTRATION_LIST');
  EXECUTE PROCEDURE DEMO_BUTTON(2, 3207, 'Информация о пользователях', 2, NULL, 'USER_LOGS');
END^
SET TERM ; ^
COMMIT;
